velumo_test(tst_mainwindow SOURCES forms/tst_mainwindow.cpp LIBS velumo_forms)
