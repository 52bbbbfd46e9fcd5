#pragma once
// Where Qt's own messages go in a program that runs Qt unattended.
//
// Standard error is for what an operator must read, and under a service
// manager it is the journal. Qt writes its warnings there by default, most of
// them of no use to an operator (an offscreen plugin that cannot propagate size
// hints, XDG_RUNTIME_DIR not set and Qt's fall-back to /tmp/runtime-USER):
// with the handler installed, Qt's debug, info and warning messages go to the
// debug channel at debug priority instead, each as one line ("category: text"
// for a category other than the default), and a message that came already in
// the last minute (its digits aside) is left out, as Qt repeats some of them
// for each window. Critical and fatal messages, such
// as no platform plugin that can start, go to the debug channel at warning
// priority and to standard error as well; after a fatal one Qt still ends the
// process.
//
// Install it before the application is made, so that the messages of its
// start are handled too; any thread may then log. Installing it again is
// harmless.

namespace window {

void sendQtMessagesToDebugChannel();

} // namespace window
