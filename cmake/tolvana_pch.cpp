// Nothing of its own: the target compiling it only precompiles the common headers for the
// targets that reuse them (cmake/TolvanaSources.cmake).
