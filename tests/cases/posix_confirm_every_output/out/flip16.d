flip16.c flip16.h flip16.s flip16.lay flip16_l.src flip16.cel flip16_cel.bmp flip16_c.src flip16.pal flip16_p.src flip16_indexed.png seed.pal: flip16.bmp

flip16.bmp:
