#pragma once

#include "base/String.h"
#include "ui/draw/DIBits.h"

#include <memory>

namespace UI {

/// The editor's artwork by resource name ("UI/png/..."), decoded once and shared by every holder. The cache
/// keeps weak references only, so a bitmap lives exactly as long as somebody draws with it and is decoded
/// again after the last holder lets go. A missing or undecodable resource gives null and is not remembered.
/// Main thread only: the cache has no lock.
std::shared_ptr<DIBits> loadEmbeddedImage(const String& name);

/// The sides of an artwork resource without decoding it: the held bitmap's when somebody draws with it,
/// otherwise the PNG header's. False when the resource is missing, is not a PNG, or declares a size the
/// decoder would refuse. Main thread only, like the cache.
bool embeddedImageSize(const String& name, int& width, int& height);

/// Decodes PNG bytes from anywhere (resources, files, built-in cursors) into a new bitmap at scale 1 with
/// straight alpha. Palette, low-depth grey and transparency chunks are expanded; 16-bit channels are reduced
/// to 8 bits. Returns null for anything that is not a readable PNG, including data that ends early or
/// declares an image too large to hold. Nothing is cached. Any thread.
std::shared_ptr<DIBits> decodePNG(int lengthBytes, const void* data);

} // namespace UI
