# Warnings are errors everywhere in this project.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
