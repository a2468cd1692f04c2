#pragma once

// Presses Ctrl+Alt+V through XTest on a connection of its own (Xlib stays in the .cpp).
void pressCtrlAltV();
