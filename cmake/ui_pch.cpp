// The unit that compiles the UI libraries' shared precompiled header
// (cmake/OrmixHelpers.cmake, _ormix_ui_pch).
