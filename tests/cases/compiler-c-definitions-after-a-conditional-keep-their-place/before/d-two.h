/* d-two.h */
