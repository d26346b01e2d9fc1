// Lets a button that is drawn without a focus frame (the icon buttons inside a line edit) be reached
// by Tab and pressed by Space or Enter.
#pragma once

class QAbstractButton;

void makeKeyboardReachable(QAbstractButton *button);
