// Builds the precompiled header of the tests (test_pch.hpp); it holds no code of its own.
