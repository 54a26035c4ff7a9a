/* isys/i.h */
