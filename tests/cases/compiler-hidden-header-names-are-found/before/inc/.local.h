/* inc/.local.h */
