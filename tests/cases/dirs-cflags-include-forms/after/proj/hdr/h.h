/* /i form */
