velumo_test(tst_qtdialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qtdialogs.cpp
    LIBS velumo_platform)
velumo_test(tst_messagetext
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_messagetext.cpp
    LIBS velumo_platform)
