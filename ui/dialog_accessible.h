#pragma once

// Makes the open context menus of a window made from a template (the main window) reachable on the
// accessibility bus: Qt leaves popup windows out of the application's children, so a screen reader
// that walks the tree (rather than following focus events) never found the menu. The window's
// accessible object lists its open menus after its controls; a latency history window is announced
// as a window. Safe to call more than once.
void InstallDialogAccessibility();
