#pragma once

// Call after the event loop has returned and the window is gone. Returns status
// when no run is left on the global pool; otherwise ends the process at once
// with status, because a run blocked in sockets or in the speed test cannot be
// cancelled and the pool would wait for it when the application object goes.
int exit_without_waiting_for_runs(int status);
