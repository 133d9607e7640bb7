// The table of device operations as its readers use it: which frames are result
// reports, what a job of each kind runs and in what order.
#include "records/device_operation.h"

#include <gtest/gtest.h>

#include <vector>

namespace plindar {
namespace {

// Each case gives a frame's type and code. The operation and success fields only matter where
// report is true.
TEST(DeviceOperation, OnlyTheSixResultReportsAreReports) {
    const struct {
        uint16_t type;
        uint16_t code;
        bool report;
        DeviceOperation operation;
        bool success;
    } cases[] = {
        {1, 6, true, OPERATION_PARA, true},
        {1, 5, true, OPERATION_PARA, false},
        {2, 8, true, OPERATION_LOGO, true},
        {2, 7, true, OPERATION_LOGO, false},
        {3, 10, true, OPERATION_ANTITHEFT, true},
        {3, 9, true, OPERATION_ANTITHEFT, false},
        // Acknowledgements, content frames, another operation's codes, discovery.
        {1, 4, false},
        {3, 4, false},
        {2, 3, false},
        {3, 11, false},
        {1, 8, false},
        {2, 6, false},
        {0, 6, false},
        {4, 6, false},
    };
    for (const auto& c : cases) {
        // success starts as the opposite of the expected value, so the later check shows that
        // OperationReportedBy wrote it rather than leaving it alone.
        bool success = !c.success;
        const device_operation_stu* operation = OperationReportedBy(c.type, c.code, &success);
        ASSERT_EQ(operation != nullptr, c.report) << c.type << "/" << c.code;
        if (c.report) {
            EXPECT_EQ(operation->operation, c.operation) << c.type << "/" << c.code;
            EXPECT_EQ(success, c.success) << c.type << "/" << c.code;
        }
    }
    // A refused anti-theft command leaves "Lockcode mismatch", the others "Operate fail".
    EXPECT_EQ(OperationOf(OPERATION_ANTITHEFT).failure_status, STATUS_LOCKCODE_MISMATCH);
    EXPECT_EQ(OperationOf(OPERATION_LOGO).failure_status, STATUS_OPERATE_FAIL);
}

// The job's operation list is copied into a vector so that whole lists, order included, compare
// with EXPECT_EQ.
std::vector<DeviceOperation> OperationsRunBy(int32_t kind) {
    const job_operations_stu operations = OperationsOfJob(kind);
    return std::vector<DeviceOperation>(operations.list, operations.list + operations.count);
}

TEST(DeviceOperation, UnknownJobKindsSendTheLogoThenTheConfiguration) {
    using list = std::vector<DeviceOperation>;
    EXPECT_EQ(OperationsRunBy(JOB_LOGO), list{OPERATION_LOGO});
    EXPECT_EQ(OperationsRunBy(JOB_PARA), list{OPERATION_PARA});
    EXPECT_EQ(OperationsRunBy(JOB_ANTITHEFT), list{OPERATION_ANTITHEFT});
    // The combined kind and every kind outside the named ones, zero and negative included, run the
    // logo and then the configuration, and never anti-theft.
    for (int32_t kind : {int32_t{JOB_LOGO_AND_PARA}, 0, 5, 6, 7, -1}) {
        EXPECT_EQ(OperationsRunBy(kind), (list{OPERATION_LOGO, OPERATION_PARA})) << kind;
        EXPECT_FALSE(JobRuns(kind, OPERATION_ANTITHEFT)) << kind;
    }
    // An anti-theft job runs only its own operation, so it never sends the logo.
    EXPECT_FALSE(JobRuns(JOB_ANTITHEFT, OPERATION_LOGO));
}

TEST(DeviceOperation, CustomizationModesPickTheirJobKind) {
    EXPECT_EQ(JobKindForCustomizeMode(1), JOB_LOGO);
    EXPECT_EQ(JobKindForCustomizeMode(2), JOB_PARA);
    // Only modes 1 and 2 pick a single kind; 3, 0, 4 and -1 all fall to the combined job.
    for (int mode : {3, 0, 4, -1}) {
        EXPECT_EQ(JobKindForCustomizeMode(mode), JOB_LOGO_AND_PARA) << mode;
    }
}

}  // namespace
}  // namespace plindar
