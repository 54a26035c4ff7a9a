/* inc/inc.h */
