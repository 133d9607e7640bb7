-- Wireshark dissector for the devices' provisioning protocol on EtherType 0x6262:
-- every field of the one 1286-byte frame layout by name, and expert info for what
-- a device would refuse. Installed where Wireshark loads global Lua plugins; for a
-- one-off look: tshark -X lua_script:plindar.lua -r run.pcap

local plindar = Proto("plindar", "Plindar device protocol")

-- The frame layout (Ethernet header included, as the programs count it).
local FRAME_SIZE = 1286
local ETHERNET_HEADER = 14
local OFF_TYPE = 14
local OFF_SEQUENCE = 16
local OFF_CODE = 18
local OFF_COUNT = 20
local OFF_SSID2, WIDTH_SSID = 22, 34
local OFF_SSID5 = 56
local OFF_WPAKEY2, WIDTH_WPAKEY = 90, 66
local OFF_WPAKEY5 = 156
local OFF_POSITION = 222
local OFF_RESERVED, WIDTH_RESERVED = 224, 36
local OFF_DATA, WIDTH_DATA = 260, 1024
local OFF_DATA_LENGTH = 1284
local SEQUENCE_WILDCARD = 0xFFFF

local TYPE_DISCOVER, TYPE_PARA, TYPE_LOGO, TYPE_ANTITHEFT = 0, 1, 2, 3
local CODE_DISCOVER_REQ, CODE_ACK, CODE_ANTITHEFT_CMD = 1, 4, 11
local POSITION_MIDDLE, POSITION_FIRST, POSITION_LAST = 0, 1, 2

local type_names = {
    [TYPE_DISCOVER] = "Discovery",
    [TYPE_PARA] = "Configuration file",
    [TYPE_LOGO] = "Logo",
    [TYPE_ANTITHEFT] = "Anti-theft",
}

local code_names = {
    [1] = "Discovery request",
    [2] = "Configuration file chunk",
    [3] = "Logo chunk",
    [4] = "Acknowledgement or discovery answer",
    [5] = "Configuration file failed",
    [6] = "Configuration file applied",
    [7] = "Logo failed",
    [8] = "Logo applied",
    [9] = "Anti-theft command refused",
    [10] = "Anti-theft command applied",
    [11] = "Anti-theft command",
}

local position_names = {
    [POSITION_MIDDLE] = "Middle chunk",
    [POSITION_FIRST] = "First chunk",
    [POSITION_LAST] = "Last chunk",
}

-- What a result report's code means for the device's status, as the programs
-- record it (a refused anti-theft command means another lock code binds it).
local report_status = {
    [TYPE_PARA] = {[6] = "Operate success", [5] = "Operate fail"},
    [TYPE_LOGO] = {[8] = "Operate success", [7] = "Operate fail"},
    [TYPE_ANTITHEFT] = {[10] = "Operate success", [9] = "Lockcode mismatch"},
}

-- The code that carries each transfer type's content.
local content_code = {[TYPE_PARA] = 2, [TYPE_LOGO] = 3, [TYPE_ANTITHEFT] = CODE_ANTITHEFT_CMD}

local f = {
    kind = ProtoField.string("plindar.kind", "Frame kind"),
    type = ProtoField.uint16("plindar.type", "Type", base.DEC, type_names),
    sequence = ProtoField.uint16("plindar.sequence", "Sequence", base.DEC),
    code = ProtoField.uint16("plindar.code", "Code", base.DEC, code_names),
    count = ProtoField.uint16("plindar.count", "Transfer count", base.DEC),
    device_info = ProtoField.none("plindar.device_info", "Device information"),
    ssid2 = ProtoField.string("plindar.ssid2", "2.4 GHz SSID"),
    ssid5 = ProtoField.string("plindar.ssid5", "5 GHz SSID"),
    wpakey2 = ProtoField.string("plindar.wpakey2", "2.4 GHz WPA key"),
    wpakey5 = ProtoField.string("plindar.wpakey5", "5 GHz WPA key"),
    position = ProtoField.uint16("plindar.position", "Position", base.DEC, position_names),
    reserved = ProtoField.bytes("plindar.reserved", "Reserved"),
    data = ProtoField.bytes("plindar.data", "Data"),
    data_length = ProtoField.uint16("plindar.data_length", "Data length", base.DEC),
    command = ProtoField.string("plindar.command", "Command text"),
    status = ProtoField.string("plindar.status", "Reported status"),
    frame_size = ProtoField.uint32("plindar.frame_size", "Frame size", base.DEC),
}
plindar.fields = f

local e = {
    frame_size = ProtoExpert.new("plindar.frame_size.wrong", "Frame is not 1286 bytes long",
                                 expert.group.MALFORMED, expert.severity.ERROR),
    reserved = ProtoExpert.new("plindar.reserved.nonzero", "Reserved bytes are not zero",
                               expert.group.PROTOCOL, expert.severity.ERROR),
    data_length = ProtoExpert.new("plindar.data_length.too_long",
                                  "Data length is over 1024", expert.group.MALFORMED,
                                  expert.severity.ERROR),
    position = ProtoExpert.new("plindar.position.mismatch",
                               "Position does not fit the sequence", expert.group.SEQUENCE,
                               expert.severity.ERROR),
    unknown = ProtoExpert.new("plindar.kind.unknown", "Unknown type and code",
                              expert.group.PROTOCOL, expert.severity.WARN),
}
plindar.experts = {e.frame_size, e.reserved, e.data_length, e.position, e.unknown}

-- A fixed-width text field of a discovery answer: it ends at its first zero byte,
-- or fills the whole field when a device left no room for one. Never read past it.
local function field_text(buffer, offset, width)
    local text = buffer(offset, width):raw()
    local zero = text:find("\0", 1, true)
    if zero then
        text = text:sub(1, zero - 1)
    end
    return text
end

local function classify(frame_type, code)
    if frame_type == TYPE_DISCOVER and code == CODE_DISCOVER_REQ then
        return "Discovery request"
    elseif frame_type == TYPE_DISCOVER and code == CODE_ACK then
        return "Discovery answer"
    elseif content_code[frame_type] ~= nil and code == content_code[frame_type] then
        if frame_type == TYPE_ANTITHEFT then
            return "Anti-theft command"
        end
        return type_names[frame_type] .. " chunk"
    elseif content_code[frame_type] ~= nil and code == CODE_ACK then
        return "Acknowledgement"
    elseif report_status[frame_type] ~= nil and report_status[frame_type][code] ~= nil then
        return "Result report"
    end
    return nil
end

-- A transfer's first chunk is number 1 and says so (position 1), unless it is also
-- its last (position 2); no other chunk may claim to be the first. A command
-- travels whole in one frame: chunk 1, the last.
local function position_fits(frame_type, sequence, position)
    if frame_type == TYPE_ANTITHEFT then
        return sequence == 1 and position == POSITION_LAST
    elseif position == POSITION_FIRST then
        return sequence == 1
    elseif position == POSITION_MIDDLE then
        return sequence ~= 1
    end
    return position == POSITION_LAST
end

function plindar.dissector(buffer, pinfo, tree)
    -- The Ethernet dissector hands over what follows the EtherType.
    local available = buffer:len()
    local frame_size = buffer:reported_len() + ETHERNET_HEADER
    local function fits(offset, width)
        return offset - ETHERNET_HEADER + width <= available
    end
    local function range(offset, width)
        return buffer(offset - ETHERNET_HEADER, width)
    end

    pinfo.cols.protocol = plindar.name
    local root = tree:add(plindar, buffer())
    local size_item = root:add(f.frame_size, frame_size):set_generated()
    if frame_size ~= FRAME_SIZE then
        size_item:add_proto_expert_info(e.frame_size, string.format(
            "Frame is %d bytes long, not %d: a device refuses it", frame_size, FRAME_SIZE))
    end
    if not fits(OFF_CODE, 2) then
        pinfo.cols.info = "Truncated frame"
        return
    end

    local frame_type = range(OFF_TYPE, 2):uint()
    local sequence = range(OFF_SEQUENCE, 2):uint()
    local code = range(OFF_CODE, 2):uint()
    local kind = classify(frame_type, code)

    local kind_item = root:add(f.kind, kind or "Unknown"):set_generated()
    if kind == nil then
        kind_item:add_proto_expert_info(e.unknown, string.format(
            "Type %d with code %d is no frame kind of the protocol", frame_type, code))
    end
    root:add(f.type, range(OFF_TYPE, 2))
    local sequence_item = root:add(f.sequence, range(OFF_SEQUENCE, 2))
    if sequence == SEQUENCE_WILDCARD and kind == "Acknowledgement" then
        sequence_item:append_text(" (any chunk in flight)")
    end
    root:add(f.code, range(OFF_CODE, 2))
    if fits(OFF_COUNT, 2) then
        root:add(f.count, range(OFF_COUNT, 2))
    end

    local info = kind or string.format("Unknown kind (type %d, code %d)", frame_type, code)
    if kind == "Discovery answer" and fits(OFF_WPAKEY5, WIDTH_WPAKEY) then
        local texts = root:add(f.device_info, range(OFF_SSID2, OFF_WPAKEY5 + WIDTH_WPAKEY - OFF_SSID2))
        local ssid2 = field_text(buffer, OFF_SSID2 - ETHERNET_HEADER, WIDTH_SSID)
        local ssid5 = field_text(buffer, OFF_SSID5 - ETHERNET_HEADER, WIDTH_SSID)
        texts:add(f.ssid2, range(OFF_SSID2, WIDTH_SSID), ssid2)
        texts:add(f.ssid5, range(OFF_SSID5, WIDTH_SSID), ssid5)
        texts:add(f.wpakey2, range(OFF_WPAKEY2, WIDTH_WPAKEY),
                  field_text(buffer, OFF_WPAKEY2 - ETHERNET_HEADER, WIDTH_WPAKEY))
        texts:add(f.wpakey5, range(OFF_WPAKEY5, WIDTH_WPAKEY),
                  field_text(buffer, OFF_WPAKEY5 - ETHERNET_HEADER, WIDTH_WPAKEY))
        info = string.format("%s: %s / %s", info, ssid2, ssid5)
    elseif kind == "Acknowledgement" then
        info = string.format("%s of %s chunk %d", info, type_names[frame_type], sequence)
    elseif kind == "Result report" then
        local status = report_status[frame_type][code]
        root:add(f.status, status):set_generated()
        info = string.format("%s: %s, %s", info, type_names[frame_type], status)
    end

    local is_transfer = kind ~= nil and content_code[frame_type] == code
    local position = nil
    if fits(OFF_POSITION, 2) then
        position = range(OFF_POSITION, 2):uint()
        local position_item = root:add(f.position, range(OFF_POSITION, 2))
        if is_transfer and not position_fits(frame_type, sequence, position) then
            position_item:add_proto_expert_info(e.position, string.format(
                "Position %d does not fit sequence %d: a device refuses the chunk", position,
                sequence))
        end
    end
    if fits(OFF_RESERVED, WIDTH_RESERVED) then
        local reserved = range(OFF_RESERVED, WIDTH_RESERVED)
        local reserved_item = root:add(f.reserved, reserved)
        if reserved:raw():find("[^\0]") then
            reserved_item:add_proto_expert_info(e.reserved)
        end
    end
    if fits(OFF_DATA_LENGTH, 2) then
        local data_length = range(OFF_DATA_LENGTH, 2):uint()
        local length_item = root:add(f.data_length, range(OFF_DATA_LENGTH, 2))
        if data_length > WIDTH_DATA then
            length_item:add_proto_expert_info(e.data_length, string.format(
                "Data length %d is over %d: a device refuses the frame", data_length, WIDTH_DATA))
        end
        -- Only the first data-length bytes mean anything; the rest may be left over
        -- from the chunk before.
        local meaningful = math.min(data_length, WIDTH_DATA)
        if is_transfer and meaningful > 0 then
            root:add(f.data, range(OFF_DATA, meaningful))
        end
        if is_transfer and frame_type == TYPE_ANTITHEFT then
            root:add(f.command, range(OFF_DATA, meaningful),
                     field_text(buffer, OFF_DATA - ETHERNET_HEADER, meaningful))
        end
        if is_transfer then
            info = string.format("%s, sequence %d, %s, %d bytes", info, sequence,
                                 position_names[position] or ("position " .. tostring(position)),
                                 data_length)
        end
    end
    pinfo.cols.info = info
end

DissectorTable.get("ethertype"):add(0x6262, plindar)
