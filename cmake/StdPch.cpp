// The owner of the shared precompiled header of the standard library
// (cmake/VXO.cmake): a target needs a file of its own to make it.
