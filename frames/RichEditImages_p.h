#pragma once

#include <QIcon>

// The pictures of the rich-text frame's tool bar and menu, drawn here so that they look the same
// on every desktop, with or without an icon theme.
enum class RichEditImage {
    Copy,
    Cut,
    Paste,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight
};

QIcon richEditImage(RichEditImage Image);
