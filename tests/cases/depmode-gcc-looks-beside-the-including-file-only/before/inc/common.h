/* inc/common.h: gcc reads this one */
