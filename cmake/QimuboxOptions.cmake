# One interface target carries the warnings, defines and build values for every
# library and executable of the project.
add_library(qimubox_options INTERFACE)
if(MSVC)
  # Qt's targets already make MSVC read the sources as UTF-8 (/utf-8).
  target_compile_options(qimubox_options INTERFACE /W4 /permissive- /wd4100)
else()
  target_compile_options(qimubox_options INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wno-unused-parameter)
endif()
target_compile_definitions(qimubox_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
target_include_directories(qimubox_options INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

if(QIMUBOX_WERROR)
  target_compile_options(qimubox_options INTERFACE $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
endif()
# Where tests are built, Q_ASSERT checks stay in every build type, so the
# default RelWithDebInfo test run does not compile them out.
if(QIMUBOX_BUILD_TESTS)
  target_compile_definitions(qimubox_options INTERFACE QT_FORCE_ASSERTS)
endif()

if(QIMUBOX_SANITIZE AND QIMUBOX_TSAN)
  message(FATAL_ERROR "QIMUBOX_SANITIZE and QIMUBOX_TSAN cannot be combined")
endif()
if(QIMUBOX_SANITIZE)
  set(qimubox_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(QIMUBOX_TSAN)
  set(qimubox_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(qimubox_sanitize_flags)
  target_compile_options(qimubox_options INTERFACE ${qimubox_sanitize_flags})
  target_link_options(qimubox_options INTERFACE ${qimubox_sanitize_flags})
endif()

# The CA goes into share/qimubox with the client: an installed client reads
# that copy, one run from the build tree reads the given file.
include(GNUInstallDirs)
set(qimubox_db_ca_given "")
set(qimubox_db_ca_installed "")
if(QIMUBOX_DB_CA)
  get_filename_component(qimubox_db_ca_given "${QIMUBOX_DB_CA}" ABSOLUTE)
  if(NOT EXISTS "${qimubox_db_ca_given}")
    message(FATAL_ERROR "QIMUBOX_DB_CA: no file ${qimubox_db_ca_given}")
  endif()
  set(qimubox_db_ca_installed "${CMAKE_INSTALL_FULL_DATADIR}/qimubox/catalog-ca.pem")
endif()

# A key that is not 32 bytes in base64 would reject every update without a word.
string(LENGTH "${QIMUBOX_UPDATE_KEY}" qimubox_update_key_length)
if(QIMUBOX_UPDATE_KEY AND NOT (QIMUBOX_UPDATE_KEY MATCHES "^[A-Za-z0-9+/]+=$" AND qimubox_update_key_length EQUAL 44))
  message(FATAL_ERROR "QIMUBOX_UPDATE_KEY must be the base64 of an Ed25519 public key (qimubox-admin keygen prints it)")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_values.h.in
               ${PROJECT_BINARY_DIR}/generated/qimubox/build_values.h @ONLY)
