// The TGA texture loader: an uncompressed 24- or 32-bit true-colour TGA file becomes a GL texture.
// No program calls it at run time; the textured effects bind whatever textureIds holds.
#pragma once

// Reads the TGA file at `path` and makes it a 2D texture (linear filters, repeat wrap, no
// mipmaps) whose new name goes into textureIds[slot] and is returned; the texture stays bound.
// Every failure returns -1 and leaves textureIds untouched, the file closed and the pixel buffer
// released. Failures found in the file make no GL call: a null path or a slot outside
// textureIds, a path that is not a regular file or cannot be opened, a header other than
// uncompressed true colour with no image ID, no colour map and origin (0, 0), a depth other than
// 24 or 32 bits, a width or height above 4096, and a file that ends inside the header or the
// pixel data. An upload that GL reports as failed (glGetError) also returns -1; its texture name
// stays bound, holding no image. A width or height of 0 gives an empty image.
// Needs a current GL context.
int loadTgaTexture(const char* path, int slot);
