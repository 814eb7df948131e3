#pragma once

// Whose volume label the image of a copied disc carries.
enum class CopyLabel {
    // The label the engine holds (the compilation's in the window, --label in the command line).
    Given,
    // The disc's own when the disc boots (installers find their files by it), else the given one.
    DiscsWhenBootable,
    // The disc's own always.
    Discs,
};
