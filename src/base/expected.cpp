// Keeps the header-only base area a library target of its own.
