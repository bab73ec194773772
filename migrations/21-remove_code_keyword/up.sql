-- "Code" matched far more than programming.
DELETE FROM keywords WHERE keyword = 'Code';
