// The files a command writes at a path of the operator's (--out, --receipt), held
// apart from the files it reads.
#pragma once

#include "cli/cli_options.h"

namespace plindar {

// EXIT_OK, or EXIT_BAD_USAGE with a message printed when --out or --receipt names
// the same file (device and inode, so links too) as an input: --file, --config,
// --logo, --sheet or the file --devices reads its devices from. Writing the output
// would replace the input.
int CheckOutputsAreNotInputs(const cli_options& options);

}  // namespace plindar
