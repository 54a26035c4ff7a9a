/* level0 */
