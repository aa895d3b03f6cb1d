#pragma once
// For the start-up benchmark: with ZYK_REPORT_FIRST_PAINT set in the environment, the first paint of a
// window prints "first-paint <resident KiB>" on stdout and ends the event loop. Without it, nothing.
class QWidget;

// Watches `AWindow` when the environment asks for it.
void WatchFirstPaint(QWidget* AWindow);
