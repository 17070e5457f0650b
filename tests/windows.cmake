# The tests of the Windows build: rules and the platform layer, from the same sources
# as on Linux. The store's rules need no server; the platform test makes its own
# loopback connection.
add_subdirectory(platform)
lt_add_test(test_sql_text SOURCES store/test_sql_text.cpp LIBS lt_store NO_SUPPORT)
lt_add_test(test_pg_values SOURCES store/test_pg_values.cpp LIBS lt_store NO_SUPPORT)
lt_add_test(test_receipts SOURCES store/test_receipts.cpp LIBS lt_store NO_SUPPORT)
lt_add_test(test_backoff SOURCES store/test_backoff.cpp LIBS lt_store NO_SUPPORT)
lt_add_test(test_trainer_rules SOURCES trainer/test_trainer_rules.cpp LIBS lt_trainer NO_SUPPORT)
lt_add_test(test_word_presentation SOURCES trainer/test_word_presentation.cpp LIBS lt_trainer
    NO_SUPPORT)
lt_add_test(test_passwords SOURCES passwords/test_passwords.cpp LIBS lt_passwords NO_SUPPORT)
if(TARGET lt_admin)
    lt_add_test(test_admin_lists SOURCES admin/test_admin_lists.cpp LIBS lt_admin NO_SUPPORT)
endif()
