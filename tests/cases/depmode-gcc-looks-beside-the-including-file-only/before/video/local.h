/* video/local.h, beside screen.h */
