/* inc/order.h */
