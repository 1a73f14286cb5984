// Nothing of its own: the library exists to show what the parameter model exports.
