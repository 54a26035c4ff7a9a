/* jq/jq.h */
