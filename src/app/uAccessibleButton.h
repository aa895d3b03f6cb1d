#pragma once
// Tool buttons as assistive technology and UI test tools see them. Qt's own interface offers a split
// button's two parts both as "ShowMenu" and a button whose action carries the menu no action at all, so a
// screen reader could neither start a search nor open the serial port. Here every tool button's main part
// offers "Press" (what a click on it does), a checkable one "Toggle" as well, and one with a drop-down
// "ShowMenu" besides.

// Installs the interface for every QToolButton of the program; later calls do nothing.
void InstallAccessibleToolButtons();
