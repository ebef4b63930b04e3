/* Descrambling of a file image held in memory, in place, with two caller-supplied
   key strings and region sizes. */
#ifndef DYX_DECRYPT_H
#define DYX_DECRYPT_H

#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* Restores total bytes of image in place: reverses the blocks of head_block bytes of
   bytes 0 .. head_len-1 and of tail_block bytes of the total-head_len bytes from
   head_len-1 on (each region's last block stays), then XORs bytes 0 .. split-1 with
   key1 and the rest with key2, byte i taking key[i mod (strlen(key)-1)]. Keys of 0
   or 1 characters leave their range as it is. Prints "\nbexo decrypt success." with
   puts and returns its result. Sizes outside 1 <= head_len <= total, 0 <= split <=
   total and block sizes >= 1 change nothing, print nothing and return EOF. */
DYX_API int decryptFile(uint8_t* image, const char* key1, const char* key2, int split, int head_len,
                        int head_block, int tail_block, int total);
/* Reverses the bytes of every block of block bytes of data[0 .. len-1] that ends
   before its last byte, through one scratch block; when that cannot be allocated it
   writes "Memory allocation failed\n" to standard error and changes nothing. A block
   size below 1 or a negative len changes nothing. */
DYX_API void reverse_and_store(uint8_t* data, int len, int block);

DYX_EXTERN_C_END

#endif
