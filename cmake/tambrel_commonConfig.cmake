# find_package(tambrel_common) gives the imported target tambrel::common.
include(${CMAKE_CURRENT_LIST_DIR}/tambrel_common_targets.cmake)
