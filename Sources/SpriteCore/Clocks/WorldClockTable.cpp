// The city table is compiled into the program as it is committed (Resources/cities.tsv; made by
// tools/city-table), so the catalogue never reads a file. QUILLABODE_CITY_TABLE is its path.

#ifndef QUILLABODE_CITY_TABLE
#error "QUILLABODE_CITY_TABLE must name the city table"
#endif

__asm__(".pushsection .rodata\n"
        ".global quillabode_cityTableBegin\n"
        ".type quillabode_cityTableBegin, @object\n"
        "quillabode_cityTableBegin:\n"
        ".incbin \"" QUILLABODE_CITY_TABLE "\"\n"
        ".global quillabode_cityTableEnd\n"
        ".type quillabode_cityTableEnd, @object\n"
        "quillabode_cityTableEnd:\n"
        ".byte 0\n"
        ".popsection\n");
