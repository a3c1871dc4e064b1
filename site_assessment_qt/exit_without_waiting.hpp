#pragma once

// Call after the event loop has returned and the window is gone. Returns status
// when no run is left on the global pool; otherwise ends the process at once
// with status: the window has told its run to stop, but the pool would still
// wait for it (up to a second) when the application object goes.
int exit_without_waiting_for_runs(int status);
