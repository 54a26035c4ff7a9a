/* isys/s.h */
