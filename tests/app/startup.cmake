velumo_test(tst_startup SOURCES app/tst_startup.cpp LIBS velumo_app)
