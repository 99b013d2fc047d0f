flip16.c flip16.h flip16.s flip16.cel: flip16.bmp

flip16.bmp:
