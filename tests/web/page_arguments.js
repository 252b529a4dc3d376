// A test page's command line: each ?arg= of its address, in order, as
// main's argv (platform_contract_test.html?arg=--gtest_list_tests).
Module["arguments"] = new URLSearchParams(location.search).getAll("arg");
