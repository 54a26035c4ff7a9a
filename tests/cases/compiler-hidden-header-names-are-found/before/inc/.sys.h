/* inc/.sys.h */
