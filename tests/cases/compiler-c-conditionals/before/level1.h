/* level1 */
