/* jafter/ja.h */
