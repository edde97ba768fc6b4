velumo_test(tst_mainwindow SOURCES forms/tst_mainwindow.cpp LIBS velumo_forms)
velumo_test(tst_dropdownnumber SOURCES forms/tst_dropdownnumber.cpp LIBS velumo_forms)
velumo_test(tst_mainlayout SOURCES forms/tst_mainlayout.cpp LIBS velumo_forms DISPLAY)
