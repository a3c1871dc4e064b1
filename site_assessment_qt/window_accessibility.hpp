#pragma once

// How the window's own widgets appear to a screen reader: a result panel is a
// group that review mode can enter, not a window's frame; a status row, a
// metric card and the chart are one item each, whose name already says what
// their labels show, so the labels are not read a second time. Installed once
// per process; later calls do nothing.
void install_window_accessibility();
