velumo_test(tst_mainwindow SOURCES forms/tst_mainwindow.cpp LIBS velumo_forms)
velumo_test(tst_dropdownnumber SOURCES forms/tst_dropdownnumber.cpp LIBS velumo_forms)
velumo_test(tst_volumedial SOURCES forms/tst_volumedial.cpp LIBS velumo_forms)
velumo_test(tst_dialandpreviews SOURCES forms/tst_dialandpreviews.cpp LIBS velumo_forms)
