// windows.h already declares `boolean`, so libjpeg's configuration skips its own declaration;
// declaring it here (the same type that windows.h and the MinGW build of the library use) lets
// jpeglib.h compile whether or not windows.h came first.
#pragma GCC system_header

typedef unsigned char boolean;
#include_next <jpeglib.h>
