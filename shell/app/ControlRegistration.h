#pragma once
// The program registers the capture control it was built or installed with
// when the user's class registry has none, or names a library that is gone,
// so that a program installed from a package records without a registration
// step; a control someone registered, and that is there, is left as it is.
//
// The control is found from the program's own file (/proc/self/exe), never
// from PATH or the current folder: the program in the folder the build made it
// in takes the control of that build (capture/libpeltavox.so), and any other
// copy, an installed one, the control installed with it in the program's
// library folder (lib/veldoran beside its bin folder). What was done, or why
// nothing could be, is a warning on the debug channel.

namespace shell {

void registerCaptureControl();

} // namespace shell
